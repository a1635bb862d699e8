# Finds what building talpiren.oxt takes: the office's type libraries (types.rdb and
# types/offapi.rdb in its program folder) and the SDK's IDL compiler unoidl-write.
# Sets TALPIREN_LIBREOFFICE_SDK_FOUND. LIBREOFFICE_PROGRAM_DIR and LIBREOFFICE_SDK_DIR
# point elsewhere than Debian's /usr/lib/libreoffice.
find_path(TALPIREN_LIBREOFFICE_PROGRAM types.rdb
  HINTS ${LIBREOFFICE_PROGRAM_DIR} $ENV{LIBREOFFICE_PROGRAM_DIR}
  PATHS /usr/lib/libreoffice/program /usr/lib64/libreoffice/program /opt/libreoffice/program
  NO_DEFAULT_PATH
  DOC "LibreOffice's program folder (holds types.rdb)")
find_program(TALPIREN_UNOIDL_WRITE unoidl-write
  HINTS ${LIBREOFFICE_SDK_DIR}/bin $ENV{LIBREOFFICE_SDK_DIR}/bin
  PATHS /usr/lib/libreoffice/sdk/bin /usr/lib64/libreoffice/sdk/bin /opt/libreoffice/sdk/bin
  DOC "The LibreOffice SDK's UNO IDL compiler")
if(TALPIREN_LIBREOFFICE_PROGRAM AND TALPIREN_UNOIDL_WRITE
   AND EXISTS ${TALPIREN_LIBREOFFICE_PROGRAM}/types/offapi.rdb)
  set(TALPIREN_LIBREOFFICE_SDK_FOUND ON)
else()
  set(TALPIREN_LIBREOFFICE_SDK_FOUND OFF)
endif()
