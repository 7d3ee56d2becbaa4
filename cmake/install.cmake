# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it:
#   <prefix>/bin                     bimexport, sceneexport, vxbase-dump
#   <prefix>/share/varnox/config     the pipe and duct model library files
#   <prefix>/share/doc/varnox        README.md, docs/ and examples/ (the sample plant)
# Tests, benchmarks, libraries and headers are not installed.

install(TARGETS bimexport sceneexport vxbase-dump RUNTIME DESTINATION bin)
install(FILES config/PipeModelLibrary.ini config/DuctModelLibrary.ini DESTINATION share/varnox/config)
install(FILES README.md DESTINATION share/doc/varnox)
install(DIRECTORY docs/ DESTINATION share/doc/varnox)
install(DIRECTORY examples/ DESTINATION share/doc/varnox/examples)

set(CPACK_PACKAGE_NAME varnox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varnox developers <dev@varnox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plant models from point clouds to IFC and FBX")
set(CPACK_PACKAGE_DESCRIPTION
  "Two command-line converters for plant models made from point clouds: bimexport turns one
primitive XML file (pipes, fittings, ducts, steel members) into one IFC2X3 or IFC4 file;
sceneexport turns a folder of primitive XML files and mesh files into one FBX scene.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Depends from the programs' own shared libraries (zlib, libgomp, the C++ runtime).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
