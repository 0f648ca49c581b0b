// An allocator whose value-less construction leaves trivial elements uninitialised, so
// that resizing a large buffer that is about to be overwritten (on several threads)
// does not first zero it, and touch every page, on the calling thread.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace wh {

template <class T, class Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
    using Traits = std::allocator_traits<Base>;

public:
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;
    DefaultInitAllocator() = default;
    template <class U, class B>
    DefaultInitAllocator(const DefaultInitAllocator<U, B>& other) noexcept : Base(other) {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
    }
};

// A buffer with this allocator compares as equal to an ordinary vector of the same
// elements (found by argument-dependent lookup through the allocator).
template <class T, class A, class B>
    requires(!std::is_same_v<A, B>)
bool operator==(const std::vector<T, A>& a, const std::vector<T, B>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace wh
