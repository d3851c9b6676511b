# make uninstall: cmake -DMANIFEST=<list of installed files> -P uninstall.cmake
# Removes every file and link in the list (make install keeps it as
# installed_files.txt in the build directory; DESTDIR taken from the
# environment, as at install time), then the game's own directories once
# they are empty. Shared directories (share/icons/..., share/man/man6,
# games) stay.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(dirs "")
foreach(f ${files})
  set(path "$ENV{DESTDIR}${f}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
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
