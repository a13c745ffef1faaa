# The installer's fixed settings. They are compiled in; nothing is read at run time.
set(INSTALLER_FTP_HOST "" CACHE STRING "Host name of the download server")
set(INSTALLER_FTP_USER "" CACHE STRING "User name (an e-mail address) of the download account")
set(INSTALLER_FTP_PASSWORD "" CACHE STRING "Password of the download account")
set(INSTALLER_WEB_ADDRESS "www.kestrova.rs" CACHE STRING "The maker's web address shown in texts")

foreach(setting INSTALLER_FTP_HOST INSTALLER_FTP_USER INSTALLER_FTP_PASSWORD)
  if("${${setting}}" STREQUAL "")
    message(WARNING "${setting} is empty: this build cannot download from the real server. "
                    "Set it with -D${setting}=... for a release build.")
  endif()
endforeach()

# Quote each value as a C++ string literal, whatever characters it holds.
function(zunta_cxx_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
zunta_cxx_literal(ZUNTA_FTP_HOST_LITERAL "${INSTALLER_FTP_HOST}")
zunta_cxx_literal(ZUNTA_FTP_USER_LITERAL "${INSTALLER_FTP_USER}")
zunta_cxx_literal(ZUNTA_FTP_PASSWORD_LITERAL "${INSTALLER_FTP_PASSWORD}")
zunta_cxx_literal(ZUNTA_WEB_ADDRESS_LITERAL "${INSTALLER_WEB_ADDRESS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/installer/settings.h @ONLY)
