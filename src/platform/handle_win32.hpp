// One kernel handle owned by one object, for the Windows side of the
// platform layer.
#pragma once

#include <windows.h>

namespace clarimo::win32 {

// Owns one kernel handle; the failure values of both kinds of call that make
// one (nullptr, INVALID_HANDLE_VALUE) are held as none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) { reset(h); }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace clarimo::win32
