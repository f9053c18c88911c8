/*
 * Replaces a file with new bytes that only the current user may access, returning an empty string
 * on success and an error text otherwise. Both platform versions create the folder, write and
 * flush a temporary file beside the target, then rename it over the target. Access is restricted
 * from the moment the temporary file is created, and a failure before the rename leaves the old
 * target untouched. The temporary name is fixed, so writes to the same path must not overlap.
 */
#include "app/foundation/owner_only_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vosk {

#ifdef Q_OS_WIN
namespace {
QString lastErrorText(const char* what) {
  return QStringLiteral("%1 failed (error %2)").arg(QString::fromLatin1(what)).arg(GetLastError());
}

// "D:P(A;;FA;;;<sid>)": a protected DACL (nothing inherited) with full access for the user only.
QString userOnlySddl(QString* error) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    *error = lastErrorText("OpenProcessToken");
    return {};
  }
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it only reports the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The SID pointer read below points into this buffer, so the buffer must live until the SID has
  // been converted to text. The token itself may be closed earlier.
  QByteArray buffer(static_cast<qsizetype>(size), '\0');
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    *error = lastErrorText("GetTokenInformation");
    CloseHandle(token);
    return {};
  }
  CloseHandle(token);
  LPWSTR sidText = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sidText)) {
    *error = lastErrorText("ConvertSidToStringSidW");
    return {};
  }
  const QString sddl = QStringLiteral("D:P(A;;FA;;;%1)").arg(QString::fromWCharArray(sidText));
  LocalFree(sidText);
  return sddl;
}
}  // namespace

QString OwnerOnlyFile::write(const QString& path, const QByteArray& bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create folder %1").arg(dir);
  QString error;
  const QString sddl = userOnlySddl(&error);
  // The text is never empty on success, so empty means that error has been filled in.
  if (sddl.isEmpty()) return error;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.utf16()), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return lastErrorText("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const QString temp = path + QStringLiteral(".tmp");
  const std::wstring tempW = QDir::toNativeSeparators(temp).toStdWString();
  const std::wstring pathW = QDir::toNativeSeparators(path).toStdWString();
  // Removes a leftover of an interrupted write. CREATE_NEW below fails if the file still exists,
  // which matters because Windows ignores the security descriptor when it opens an existing file.
  DeleteFileW(tempW.c_str());
  HANDLE file = CreateFileW(tempW.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return lastErrorText("CreateFileW");
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == static_cast<DWORD>(bytes.size()) && FlushFileBuffers(file);
  // The error text is taken before CloseHandle and DeleteFileW, which could replace the last error
  // code.
  if (!ok) error = lastErrorText("WriteFile");
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(tempW.c_str());
    return error;
  }
  // The temporary file is in the target's folder, so this is a rename and not a copy;
  // write-through makes the call wait until the move is on disk.
  if (!MoveFileExW(tempW.c_str(), pathW.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = lastErrorText("MoveFileExW");
    DeleteFileW(tempW.c_str());
    return error;
  }
  return {};
}

#else

QString OwnerOnlyFile::write(const QString& path, const QByteArray& bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create folder %1").arg(dir);
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".tmp"));
  const QByteArray target = QFile::encodeName(path);
  auto fail = [&](const char* what) {
    // Built before unlink, which may overwrite errno. For the same reason callers run fail before
    // they close the descriptor.
    const QString text = QStringLiteral("%1 failed: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    ::unlink(temp.constData());
    return text;
  };
  ::unlink(temp.constData());  // a leftover of an interrupted earlier write
  // O_EXCL: never write through a file (or link) that someone else put there.
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail("open");
  // The mode passed to open() is masked by the umask, which can only take bits away; set it
  // explicitly anyway so the result does not depend on the process state.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const QString text = fail("fchmod");
    ::close(fd);
    return text;
  }
  qsizetype done = 0;
  // write() may accept only part of the data: if 4096 of 10000 bytes are taken, the next round
  // starts at offset 4096 with 5904 left. Empty input skips the loop and produces an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    // A signal arrived before anything was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString text = fail("write");
      ::close(fd);
      return text;
    }
    done += n;
  }
  // Flushed before the rename, so that after a crash the target name does not refer to contents
  // that never reached the disk.
  if (::fsync(fd) != 0) {
    const QString text = fail("fsync");
    ::close(fd);
    return text;
  }
  // close() can still report a delayed write error, so its result is checked before the target is
  // replaced.
  if (::close(fd) != 0) return fail("close");
  if (::rename(temp.constData(), target.constData()) != 0) return fail("rename");
  return {};
}

#endif

}  // namespace vosk
