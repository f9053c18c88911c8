/*
 * Carries messages from a sender to a listening process over a named pipe, one at a time. Starting
 * a listener claims the pipe name and launches a thread that waits for a connection, reads until
 * the sender closes its end, swaps in a fresh pipe instance and only then hands the text to the
 * handler. Two manual-reset events steer that thread: one for the pending pipe operation, one that
 * asks it to stop. The sender opens the same name, writes everything and closes, and that close
 * marks the end of the message.
 */
#include <windows.h>

#include <algorithm>
#include <thread>

#include "runner/platform/activation_channel.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {
namespace {

std::wstring PipePath(const std::string& name) { return L"\\\\.\\pipe\\" + win32::Widen(name); }

// Owns the pipe instance, both events and the thread. Once the thread runs, it alone touches pipe_
// until the destructor has joined it, so no lock guards it.
class Win32Listener final : public ActivationListener {
 public:
  Win32Listener(std::wstring path, HANDLE first, Handler handler)
      : path_(std::move(path)), pipe_(first), handler_(std::move(handler)) {
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { Run(); });
  }

  ~Win32Listener() override {
    // The stop event breaks the thread out of its waits, and the join has to come before the
    // handles close because the thread still uses them. The handler must not destroy the listener:
    // the thread would then be joining itself.
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    CloseHandle(io_);
    CloseHandle(stop_);
  }

  static HANDLE NewInstance(const std::wstring& path, bool first) {
    // With the first-instance flag, creation fails if the name already exists, which is how Start
    // learns that another listener holds it. Later instances share the name and leave the flag
    // out.
    const DWORD open = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeW(path.c_str(), open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 0, static_cast<DWORD>(kMaxMessage), 0, nullptr);
  }

 private:
  // Waits for the pending operation, the stop or the deadline; true when the operation ended.
  bool Wait(OVERLAPPED& overlapped, DWORD timeout, DWORD& bytes) {
    HANDLE events[2] = {io_, stop_};
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, timeout);
    if (which != WAIT_OBJECT_0) {
      // The OVERLAPPED sits on the caller's stack, so after cancelling, the blocking result call
      // holds on until the system has finished with it.
      CancelIo(pipe_);
      GetOverlappedResult(pipe_, &overlapped, &bytes, TRUE);
      return false;
    }
    return GetOverlappedResult(pipe_, &overlapped, &bytes, FALSE) != FALSE;
  }

  bool Connect() {
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_;
    ResetEvent(io_);
    if (ConnectNamedPipe(pipe_, &overlapped)) return true;
    const DWORD error = GetLastError();
    // A sender that came (and, with ERROR_NO_DATA, already left) before this call: what it
    // wrote is still there to read.
    if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) return true;
    if (error != ERROR_IO_PENDING) return false;
    DWORD bytes = 0;
    return Wait(overlapped, INFINITE, bytes);
  }

  // The whole message up to the sender's end; false when it took too long or was too long.
  bool Read(std::string& message) {
    // One deadline covers the whole message, so a sender trickling bytes cannot extend it.
    const ULONGLONG deadline = GetTickCount64() + kReadTimeoutMs;
    char buffer[4096];
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      OVERLAPPED overlapped{};
      overlapped.hEvent = io_;
      ResetEvent(io_);
      DWORD bytes = 0;
      if (!ReadFile(pipe_, buffer, sizeof buffer, &bytes, &overlapped)) {
        const DWORD error = GetLastError();
        // The sender closing its end shows up as a broken pipe, the normal end of a message. A
        // sender that wrote nothing yields an empty message, which still reaches the handler.
        if (error == ERROR_BROKEN_PIPE) return true;
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return false;
        if (error == ERROR_IO_PENDING && !Wait(overlapped, static_cast<DWORD>(deadline - now), bytes))
          return GetLastError() == ERROR_BROKEN_PIPE;
      }
      if (bytes == 0) continue;
      if (message.size() + bytes > kMaxMessage) return false;
      message.append(buffer, bytes);
    }
  }

  void Run() {
    while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
      if (!Connect()) {
        if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
        // A failed connection: this instance is closed, a new one takes its place.
        HANDLE next = NewInstance(path_, false);
        CloseHandle(pipe_);
        pipe_ = next;
        if (pipe_ == INVALID_HANDLE_VALUE) return;
        continue;
      }
      std::string message;
      const bool whole = Read(message);
      // The next instance exists before this one goes, so the name is never free for another.
      HANDLE next = NewInstance(path_, false);
      DisconnectNamedPipe(pipe_);
      CloseHandle(pipe_);
      pipe_ = next;
      // Runs on the listener thread after the next instance was created, so a sender arriving
      // meanwhile can already connect.
      if (whole && WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) handler_(std::move(message));
      if (pipe_ == INVALID_HANDLE_VALUE) return;
    }
  }

  std::wstring path_;
  HANDLE pipe_;
  Handler handler_;
  HANDLE stop_ = nullptr;
  HANDLE io_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ActivationListener> ActivationListener::Start(const std::string& name, Handler handler) {
  if (!handler || name.empty()) return nullptr;
  const std::wstring path = PipePath(name);
  HANDLE first = Win32Listener::NewInstance(path, true);
  if (first == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<ActivationListener>(new Win32Listener(path, first, std::move(handler)));
}

bool SendActivation(const std::string& name, std::string_view message, int timeout_ms) {
  if (message.size() > ActivationListener::kMaxMessage || name.empty()) return false;
  const std::wstring path = PipePath(name);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    pipe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const ULONGLONG now = GetTickCount64();
    // Only a busy pipe is worth waiting for. Past this check at least 1 ms remains, which matters
    // because 0 would ask WaitNamedPipeW for its default timeout.
    if (GetLastError() != ERROR_PIPE_BUSY || now >= deadline) return false;
    WaitNamedPipeW(path.c_str(), static_cast<DWORD>(deadline - now));
  }
  size_t sent = 0;
  bool ok = true;
  while (sent < message.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(message.size() - sent, 64 * 1024));
    if (!WriteFile(pipe, message.data() + sent, chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    sent += written;
  }
  // What was written stays readable after the close: the sender never waits for the reader.
  CloseHandle(pipe);
  return ok;
}

}  // namespace vosk::platform
