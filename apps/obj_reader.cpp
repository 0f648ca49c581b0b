#include "apps/obj_reader.h"

#include "apps/growth_pipeline.h"
#include "common/regular_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <unistd.h>

namespace wh::app {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Splits off the next whitespace-separated token; empty at the end of the line.
std::string_view NextToken(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size() && IsSpace(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSpace(rest[j])) ++j;
    const std::string_view token = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return token;
}

// A token as the error shows it: at most 40 bytes, control bytes (a NUL would end
// the message) escaped as \xNN.
std::string Quoted(std::string_view token) {
    constexpr size_t kShown = 40;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "'";
    for (const char c : token.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            s += "\\x";
            s += kHex[byte >> 4];
            s += kHex[byte & 15];
        } else {
            s += c;
        }
    }
    if (token.size() > kShown) s += "...";
    s += "'";
    return s;
}

// Corners are kept as 32-bit vertex indices.
constexpr size_t kMostVertices = std::numeric_limits<uint32_t>::max();

enum class NumberRead { Ok, Bad, OutOfRange };

// A double exactly halfway between two floats narrows to the even one, where the text
// may lie on either side of halfway. Answers the side of the text (+1 above, -1 below),
// or 0 where the double is not such a midpoint or the text lies on it: moved by its last
// bit to that side, the double narrows to what reading the text as a float gives.
int SideOfTheText(const char* first, const char* end, double value) {
    if (!(std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) return 0;
    const auto narrow = static_cast<float>(value);
    if (static_cast<double>(narrow) == value) return 0;
    const float other = std::nextafter(narrow, value > static_cast<double>(narrow) ? std::numeric_limits<float>::max()
                                                                                    : -std::numeric_limits<float>::max());
    if (0.5 * (static_cast<double>(narrow) + static_cast<double>(other)) != value) return 0;
    float direct = 0.0f;
    if (std::from_chars(first, end, direct).ec != std::errc{} || direct == narrow) return 0;
    return static_cast<double>(direct) > value ? 1 : -1;
}

// In double, as exporters print them: a float would already lose the centimetres of
// a UTM position. `side`: SideOfTheText.
NumberRead ParseNumber(std::string_view token, double& value, int& side) {
    side = 0;
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    const auto res = std::from_chars(token.data(), end, value);
    if (res.ptr != end || (res.ec != std::errc{} && res.ec != std::errc::result_out_of_range)) return NumberRead::Bad;
    if (res.ec != std::errc{}) return NumberRead::OutOfRange;
    side = SideOfTheText(token.data(), end, value);
    return NumberRead::Ok;
}

// A usemtl name made only of decimal digits that fits 32 bits is a material id.
uint32_t MaterialIdOf(std::string_view name) {
    uint32_t id = 0;
    if (name.empty() || name.front() < '0' || name.front() > '9') return 0;
    const auto res = std::from_chars(name.data(), name.data() + name.size(), id);
    return res.ec == std::errc{} && res.ptr == name.data() + name.size() ? id : 0;
}

class Parser {
public:
    Parser(std::string_view name, TargetObj& out, std::string& error, const ObjReadLimits& limits)
        : name_(name), out_(out), error_(error), limits_(limits) {}

    bool Parse(std::string_view text) {
        // A UTF-8 byte-order mark would glue to the first keyword.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        size_t lineNo = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++lineNo;
            line_ = lineNo;
            if (!ParseLine(line)) return false;
        }
        if (out_.materialIds.empty()) {
            error_ = std::string(name_) + ": no faces";
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& reason) {
        error_ = std::string(name_) + ":" + std::to_string(line_) + ": " + reason;
        return false;
    }

    bool ParseLine(std::string_view line) {
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        std::string_view rest = line;
        const std::string_view keyword = NextToken(rest);
        if (keyword == "v") return ParseVertex(rest);
        if (keyword == "f") return ParseFace(rest);
        if (keyword == "usemtl") return ParseUseMtl(rest);
        return true;  // blank lines and statements a target mesh does not need
    }

    bool ParseVertex(std::string_view rest) {
        double p[3];
        int side[3];
        for (size_t k = 0; k < 3; ++k) {
            double& c = p[k];
            const std::string_view token = NextToken(rest);
            if (token.empty()) return Fail("vertex needs three coordinates");
            const NumberRead read = ParseNumber(token, c, side[k]);
            if (read == NumberRead::Bad) return Fail("bad number " + Quoted(token));
            if (read == NumberRead::OutOfRange) return Fail("coordinate " + Quoted(token) + " is out of range");
            if (!std::isfinite(c)) return Fail("coordinate " + Quoted(token) + " is not finite");
        }
        if (out_.vertices.size() / 3 >= kMostVertices)
            return Fail("more than " + Count(kMostVertices) + " vertices");
        // Further numbers (w, or a vertex colour) are not needed.
        for (size_t k = 0; k < 3; ++k)
            if (side[k] != 0) out_.halfway.push_back(2 * (out_.vertices.size() + k) + (side[k] > 0 ? 1 : 0));
        out_.vertices.insert(out_.vertices.end(), p, p + 3);
        return true;
    }

    bool ParseIndex(std::string_view token, size_t& index) {
        const std::string_view ref = token.substr(0, token.find('/'));
        const size_t count = out_.vertices.size() / 3;
        int64_t i = 0;
        const auto res = std::from_chars(ref.data(), ref.data() + ref.size(), i);
        if (ref.empty() || res.ec != std::errc{} || res.ptr != ref.data() + ref.size())
            return Fail("bad vertex reference " + Quoted(token));
        if (i == 0) return Fail("vertex index 0 (indices start at 1)");
        // Negative indices count back from the last vertex read so far.
        const int64_t resolved = i > 0 ? i - 1 : static_cast<int64_t>(count) + i;
        if (resolved < 0 || resolved >= static_cast<int64_t>(count))
            return Fail("vertex index " + Grouped(std::to_string(i)) + " out of range (" + Count(count) +
                        " vertices so far)");
        index = static_cast<size_t>(resolved);
        return true;
    }

    bool ParseFace(std::string_view rest) {
        corners_.clear();
        for (std::string_view token = NextToken(rest); !token.empty(); token = NextToken(rest)) {
            size_t index = 0;
            if (!ParseIndex(token, index)) return false;
            corners_.push_back(index);
        }
        if (corners_.size() < 3) return Fail("face needs at least three vertices");
        const size_t added = corners_.size() - 2;
        if (out_.materialIds.size() + added > limits_.maxTriangles)
            return Fail("more than " + Count(limits_.maxTriangles) + " triangles");
        for (size_t k = 1; k + 1 < corners_.size(); ++k) {
            for (size_t c : {corners_[0], corners_[k], corners_[k + 1]}) out_.corners.push_back(static_cast<uint32_t>(c));
            out_.materialIds.push_back(materialId_);
        }
        return true;
    }

    bool ParseUseMtl(std::string_view rest) {
        const std::string_view material = NextToken(rest);
        if (material.empty()) return Fail("usemtl needs a material name");
        materialId_ = MaterialIdOf(material);
        return true;
    }

    std::string_view name_;
    TargetObj& out_;
    std::string& error_;
    const ObjReadLimits& limits_;
    size_t line_ = 0;
    uint32_t materialId_ = 0;
    std::vector<size_t> corners_;
};

// Fills `text` from the open file; false with an error naming the path when it cannot.
bool ReadWhole(int fd, const std::string& path, std::string& text, std::string& error) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot read '" + path + "': " + (n < 0 ? std::strerror(errno) : "short read");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ParseTargetObj(std::string_view text, std::string_view name, TargetObj& out, std::string& error,
                    const ObjReadLimits& limits) {
    out = TargetObj{};
    if (text.size() > limits.maxBytes) {
        error = std::string(name) + ": larger than " + Count(limits.maxBytes) + " bytes";
        return false;
    }
    if (!Parser(name, out, error, limits).Parse(text)) {
        out = TargetObj{};
        return false;
    }
    return true;
}

bool PlaceTargets(TargetObj obj, std::string_view name, TargetTriangles& out, LocalOrigin& origin,
                  std::string& error) {
    out = TargetTriangles{};
    std::array<double, 3> lo{}, hi{};
    if (!obj.corners.empty()) {
        lo = hi = {obj.vertices[3 * obj.corners[0]], obj.vertices[3 * obj.corners[0] + 1],
                   obj.vertices[3 * obj.corners[0] + 2]};
    }
    for (const uint32_t c : obj.corners) {
        for (size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], obj.vertices[3 * c + k]);
            hi[k] = std::max(hi[k], obj.vertices[3 * c + k]);
        }
    }
    if (!ChooseLocalOrigin(lo, hi, name, origin, error)) return false;
    // Only a kept axis narrows the text's own number, as it always did; a moved one
    // keeps the exact double, so that a corner comes back exactly.
    constexpr double kAbove = std::numeric_limits<double>::infinity();
    for (const uint64_t h : obj.halfway) {
        double& c = obj.vertices[h / 2];
        if (origin.offset[(h / 2) % 3] == 0.0) c = std::nextafter(c, h % 2 ? kAbove : -kAbove);
    }
    // Moved in double, then narrowed: the float holds what lies near the local origin.
    out.triangles.resize(3 * obj.corners.size());
    float* at = out.triangles.data();
    for (const uint32_t c : obj.corners) {
        for (size_t k = 0; k < 3; ++k) *at++ = static_cast<float>(obj.vertices[3 * c + k] - origin.offset[k]);
    }
    out.materialIds = std::move(obj.materialIds);
    return true;
}

bool ReadTargetObj(const std::string& path, TargetObj& out, std::string& error, const ObjReadLimits& limits) {
    out = TargetObj{};
    std::size_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return false;
    if (size > limits.maxBytes) {
        ::close(fd);
        error = "'" + path + "' is larger than " + Count(limits.maxBytes) + " bytes";
        return false;
    }
    std::string text(size, '\0');
    const bool read = ReadWhole(fd, path, text, error);
    ::close(fd);
    return read && ParseTargetObj(text, path, out, error, limits);
}

bool ReadTargets(const std::string& path, TargetTriangles& out, LocalOrigin& origin, std::string& error,
                 bool& refused) {
    out = TargetTriangles{};
    origin = LocalOrigin{};
    refused = false;
    TargetObj obj;
    if (!ReadTargetObj(path, obj, error)) return false;
    refused = !PlaceTargets(std::move(obj), path, out, origin, error);
    return !refused;
}

}  // namespace wh::app
