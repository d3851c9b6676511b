# cmake -DMANIFEST=<install manifest> -DOUT=<file> -P new-dirs.cmake
# Writes to OUT the directories that installing the manifest's files would
# create: every directory above a listed file that does not exist under
# $ENV{DESTDIR} now (make install runs it before installing, with the
# manifest of an install into a private staging directory; make uninstall
# removes these directories again once they are empty). Directories OUT
# already names are kept in it.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "new-dirs: no manifest ${MANIFEST}")
endif()
file(STRINGS "${MANIFEST}" files)
set(dirs "")
foreach(f ${files})
  get_filename_component(dir "${f}" DIRECTORY)
  while(NOT dir STREQUAL "/" AND NOT dir STREQUAL "" AND NOT IS_DIRECTORY "$ENV{DESTDIR}${dir}")
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
# An install over an earlier one keeps what the earlier one made.
if(EXISTS "${OUT}")
  file(STRINGS "${OUT}" earlier)
  list(APPEND dirs ${earlier})
endif()
list(REMOVE_DUPLICATES dirs)
list(SORT dirs)
string(REPLACE ";" "\n" text "${dirs}")
file(WRITE "${OUT}" "${text}\n")
