# make uninstall: cmake -DMANIFEST=<list of installed files> [-DDIRS=<list of
# directories the install made>] -P uninstall.cmake
# Removes every file and link in the list (make install keeps it as
# installed_files.txt in the build directory; DESTDIR taken from the
# environment, as at install time), then the directories the install made
# (installed_dirs.txt) and the game's own directories, each once it is
# empty; directories that were there before the install stay. When not one
# listed file is found (another DESTDIR or PREFIX than the install's, or
# removed already) it fails and removes nothing, so make uninstall keeps
# its list.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(found 0)
foreach(f ${files})
  if(IS_SYMLINK "$ENV{DESTDIR}${f}" OR EXISTS "$ENV{DESTDIR}${f}")
    math(EXPR found "${found} + 1")
  endif()
endforeach()
list(LENGTH files listed)
if(found EQUAL 0 AND listed GREATER 0)
  list(GET files 0 first)
  message(FATAL_ERROR "Nothing to uninstall: none of the ${listed} installed files is there "
          "(the first: $ENV{DESTDIR}${first}). Give make uninstall the DESTDIR and PREFIX that make install had.")
endif()
set(dirs "")
if(DIRS AND EXISTS "${DIRS}")
  file(STRINGS "${DIRS}" made)
  foreach(d ${made})
    list(APPEND dirs "$ENV{DESTDIR}${d}")
  endforeach()
endif()
foreach(f ${files})
  set(path "$ENV{DESTDIR}${f}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Not there: ${path}")
  endif()
  # The game's own directories: everything under lib/games/rootbrawl,
  # share/games/quokka26 and share/doc/rootbrawl.
  get_filename_component(dir "${path}" DIRECTORY)
  while(dir MATCHES "/(lib/games/rootbrawl|share/games/quokka26|share/doc/rootbrawl)(/|$)")
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES dirs)
# Deepest first, so that a directory is empty when its turn comes.
list(SORT dirs)
list(REVERSE dirs)
foreach(d ${dirs})
  if(IS_DIRECTORY "${d}")
    execute_process(COMMAND rmdir "${d}" ERROR_QUIET) # only when empty
  endif()
endforeach()
