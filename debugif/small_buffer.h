// A growable array of plain values that keeps its first N elements inside the object and
// multiplies its capacity by 4 each time it fills up: a short command or a small transaction's
// bookkeeping never touches the heap, and a 4096-command transaction grows only a few times.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

template <class T, size_t N>
class SmallBuffer {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(N > 0);

  public:
    SmallBuffer() = default;
    SmallBuffer(const T* values, size_t count) { Append(values, count); }
    ~SmallBuffer() { Free(); }

    SmallBuffer(const SmallBuffer& other) { Append(other.data(), other.size()); }
    SmallBuffer& operator=(const SmallBuffer& other) {
        if (this == &other) return *this;
        size_ = 0;
        Append(other.data(), other.size());
        return *this;
    }
    SmallBuffer(SmallBuffer&& other) noexcept { Take(other); }
    SmallBuffer& operator=(SmallBuffer&& other) noexcept {
        if (this == &other) return *this;
        Free();
        Take(other);
        return *this;
    }

    void PushBack(const T& value) {
        Reserve(size_ + 1);
        data_[size_++] = value;
    }
    void Append(const T* values, size_t count) {
        if (count == 0) return;
        Reserve(size_ + count);
        std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }
    void Clear() { size_ = 0; }
    // Elements beyond the old size hold whatever the storage held.
    void Resize(size_t count) {
        Reserve(count);
        size_ = count;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    bool IsInline() const { return data_ == inline_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

  private:
    void Reserve(size_t wanted) {
        if (wanted <= capacity_) return;
        size_t capacity = capacity_;
        while (capacity < wanted)
            capacity *= 4;
        T* grown = new T[capacity];
        std::memcpy(grown, data_, size_ * sizeof(T));
        Free();
        data_ = grown;
        capacity_ = capacity;
    }
    void Free() {
        if (data_ != inline_) delete[] data_;
        data_ = inline_;
        capacity_ = N;
    }
    // Leaves `other` empty and inline.
    void Take(SmallBuffer& other) {
        size_ = other.size_;
        if (other.IsInline()) {
            std::memcpy(inline_, other.inline_, size_ * sizeof(T));
        } else {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = N;
        }
        other.size_ = 0;
    }

    T inline_[N]{};
    T* data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = N;
};
