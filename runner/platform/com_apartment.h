#pragma once
// COM for the calling thread as a single-threaded apartment, for as long as the object lives
// (the shell and the system dialogs the window may open need it). Nothing to do elsewhere.
namespace vosk::platform {

class ComApartment {
 public:
  ComApartment();
  ~ComApartment();  // uninitialises COM when the constructor initialised it
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when the thread already runs another apartment model (or where there is no COM).
  bool initialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

}  // namespace vosk::platform
