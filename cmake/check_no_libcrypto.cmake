# Fails when one of BINARIES (comma-separated) depends on libcrypto or leaves an OpenSSL symbol for the
# dynamic loader to find: with libcrypto opened on first use, neither may happen, or the library
# would be mapped at start again (or loading would fail on the unresolved symbol).
#   cmake -DOBJDUMP=<objdump> -DBINARIES=<a,b> -P check_no_libcrypto.cmake
string(REPLACE "," ";" BINARIES "${BINARIES}")
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ${OBJDUMP} -p -T ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${binary}")
  endif()
  string(REGEX MATCHALL "NEEDED +libcrypto[^\n]*" needed "${dump}")
  string(REGEX MATCHALL "\\*UND\\*[^\n]* (EVP|RAND|ERR|OSSL|OPENSSL|CRYPTO)_[A-Za-z0-9_]+" undefined "${dump}")
  if(needed OR undefined)
    message(FATAL_ERROR "${binary} reaches libcrypto at load time: ${needed} ${undefined}")
  endif()
  message(STATUS "${binary}: no libcrypto dependency")
endforeach()
