// Device resources of the viewport: vertex and index buffers, the vertex stream
// layout a material needs, and the vertex-colour material. The simulated device
// keeps buffer contents in host memory, shared by every copy of a handle, so
// that recorded draws can be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace MaxSDK::Graphics {

class DrawContext;

enum BufferUsageType { BufferUsageStatic = 0, BufferUsageDynamic = 1 };

// A vertex buffer handle; copies share the buffer.
class VertexBufferHandle {
public:
  // A buffer of count vertices of stride bytes, filled from initialData when
  // given. False (and an invalid handle) when the device cannot make it.
  bool Initialize(std::size_t vertexStride, std::size_t numVertices, void* initialData = nullptr,
                  BufferUsageType usage = BufferUsageStatic);
  bool IsValid() const { return data_ != nullptr; }
  void Release();
  std::size_t GetNumberOfVertices() const { return count_; }
  std::size_t GetVertexStride() const { return stride_; }
  // The buffer's bytes (null when invalid).
  const std::byte* Data() const { return data_ ? data_->data() : nullptr; }

private:
  std::shared_ptr<std::vector<std::byte>> data_;
  std::size_t stride_ = 0;
  std::size_t count_ = 0;
};

class VertexBufferHandleArray {
public:
  void append(const VertexBufferHandle& h) { handles_.push_back(h); }
  void removeAll() { handles_.clear(); }
  std::size_t length() const { return handles_.size(); }
  const VertexBufferHandle& operator[](std::size_t i) const { return handles_[i]; }

private:
  std::vector<VertexBufferHandle> handles_;
};

// An index buffer; the default one is empty (draws then read vertices in order).
class IndexBufferHandle {
public:
  bool IsValid() const { return false; }
};

enum VertexFieldType { VertexFieldFloat3 = 0, VertexFieldColor = 1 };
enum VertexFieldUsage { VertexFieldUsagePosition = 0, VertexFieldUsageDiffuse = 1 };

class MaterialRequiredStreamElement {
public:
  MaterialRequiredStreamElement() = default;
  MaterialRequiredStreamElement(VertexFieldType type, VertexFieldUsage usage, int streamIndex)
      : type_(type), usage_(usage), stream_(streamIndex) {}
  VertexFieldType GetType() const { return type_; }
  VertexFieldUsage GetUsage() const { return usage_; }
  int GetStreamIndex() const { return stream_; }

private:
  VertexFieldType type_ = VertexFieldFloat3;
  VertexFieldUsage usage_ = VertexFieldUsagePosition;
  int stream_ = 0;
};

class MaterialRequiredStreams {
public:
  void AddStream(const MaterialRequiredStreamElement& e) { elements_.push_back(e); }
  void Clear() { elements_.clear(); }
  std::size_t GetNumberOfStreams() const { return elements_.size(); }
  const MaterialRequiredStreamElement& GetStreamElement(std::size_t i) const { return elements_[i]; }

private:
  std::vector<MaterialRequiredStreamElement> elements_;
};

// A material that shades each vertex with its own colour, in one pass.
class VertexColorMaterialHandle {
public:
  // False when the device cannot make the material.
  bool Initialize();
  bool IsValid() const { return valid_; }
  void Release() { valid_ = false; }
  uint32_t GetPassCount(DrawContext& drawContext) const;
  void Activate(DrawContext& drawContext);
  void ActivatePass(DrawContext& drawContext, uint32_t pass);
  void PassesFinished(DrawContext& drawContext);

private:
  bool valid_ = false;
};

}  // namespace MaxSDK::Graphics
