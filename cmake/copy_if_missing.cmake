# cmake -DSOURCE=... -DTARGET=... -P copy_if_missing.cmake
# Lays a default settings file into the program folder unless one is there: settings the
# operator changed are never overwritten by a build or an installation.
if(NOT EXISTS "${TARGET}")
  get_filename_component(dir "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
