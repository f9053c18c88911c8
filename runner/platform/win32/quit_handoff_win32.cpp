/*
 * Prepares and checks a folder under %APPDATA% that the system and the administrators can write
 * and the current user can only read. Prepare creates the folder, replaces its owner and access
 * list, then runs IsPrivate to see that the result took hold. IsPrivate reads everything it needs
 * from the folder itself, so it does not depend on an earlier Prepare. Account ids travel as byte
 * vectors, and an empty one means the lookup failed.
 */
#include <windows.h>
#include <aclapi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "runner/platform/quit_handoff.h"
#include "runner/platform/system_error.h"

namespace vosk::platform {

namespace {

// Each of these rights lets an account change the folder, directly or by first rewriting its
// access list or owner. The user's entry from Prepare has mask 0x1200A9, which shares no bit with
// this set, so IsPrivate passes over it.
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE | FILE_WRITE_DATA |
                               FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES;

using Sid = std::vector<BYTE>;

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

Sid CurrentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // The first call only fetches the needed size, as the user record is followed by an id of
  // variable length. That id lies inside buffer, hence the copy further down.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  Sid sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const DWORD length = GetLengthSid(user);
    sid.resize(length);
    if (!CopySid(length, sid.data(), user)) sid.clear();
  }
  CloseHandle(token);
  return sid;
}

// The folder chain below %APPDATA%: the variable's value, then "Vosk", then "VoskVPN".
bool CreateChain(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::filesystem::path QuitHandoff::Folder() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (!appdata || !*appdata) return {};
  return std::filesystem::path(appdata) / L"Vosk" / L"VoskVPN";
}

bool QuitHandoff::Prepare(const std::filesystem::path& folder, std::string* error) {
  auto fail = [error](std::string what) {
    if (error) *error = std::move(what);
    return false;
  };
  if (folder.empty()) return fail("no hand-off folder");
  if (!CreateChain(folder)) return fail("cannot create " + folder.string() + ": " + FormatLastSystemError());
  const Sid system = WellKnown(WinLocalSystemSid);
  const Sid admins = WellKnown(WinBuiltinAdministratorsSid);
  const Sid user = CurrentUser();
  if (system.empty() || admins.empty() || user.empty()) return fail("cannot read the account ids");
  // The system and the elevated administrators may write; the user's ordinary programs (whose
  // token holds the administrators group for denial only) read.
  const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  // ACCESS_ALLOWED_ACE already counts the first 4 bytes of its id, so this leaves 12 bytes spare:
  // ids of 12, 16 and 28 bytes give 8 + 36 + 56 = 100, where 88 would do.
  const DWORD size = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(system.size() + admins.size() + user.size());
  std::vector<BYTE> buffer(size);
  auto* acl = reinterpret_cast<PACL>(buffer.data());
  if (!InitializeAcl(acl, size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, const_cast<BYTE*>(system.data())) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, const_cast<BYTE*>(admins.data())) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                             const_cast<BYTE*>(user.data()))) {
    return fail("cannot build the access list: " + FormatLastSystemError());
  }
  // The owner may always rewrite the access list, so a folder the user's programs made (or
  // own) passes to the administrators; the client runs elevated, whose token may name them.
  std::wstring path = folder.wstring();
  // Protecting the list cuts off entries inherited from the parent folder, which could otherwise
  // give the user write access again. The call returns its error code, so rc is formatted rather
  // than the last error.
  const DWORD rc = SetNamedSecurityInfoW(
      path.data(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      const_cast<BYTE*>(admins.data()), nullptr, acl, nullptr);
  if (rc != ERROR_SUCCESS) return fail("SetNamedSecurityInfoW: " + FormatSystemError(rc));
  if (!IsPrivate(folder)) return fail("the access list did not hold: " + folder.string());
  return true;
}

bool QuitHandoff::IsPrivate(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // A junction or other reparse point is refused, since the name could lead to another folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner and dacl point into descriptor, so it must live until the loop is done.
  std::unique_ptr<void, decltype(&LocalFree)> hold(descriptor, &LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A missing list would mean full access for everyone, and an unprotected one can take in entries
  // from the parent.
  if (!dacl || !GetSecurityDescriptorControl(descriptor, &control, &revision) || (control & SE_DACL_PROTECTED) == 0)
    return false;
  const Sid system = WellKnown(WinLocalSystemSid);
  const Sid admins = WellKnown(WinBuiltinAdministratorsSid);
  auto trusted = [&](PSID sid) {
    return sid && ((!system.empty() && EqualSid(sid, const_cast<BYTE*>(system.data()))) ||
                   (!admins.empty() && EqualSid(sid, const_cast<BYTE*>(admins.data()))));
  };
  if (!trusted(owner)) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // An allow entry without write bits may name any account; one with them must name the system
    // or the administrators.
    if ((allowed->Mask & kWriteRights) == 0) continue;
    if (!trusted(const_cast<DWORD*>(&allowed->SidStart))) return false;
  }
  return true;
}

}  // namespace vosk::platform
