# Unpacks the pinned validator package (the npm registry's own tarball, kept
# here so that the tests need no network) into DIR/node_modules, after checking
# it against the SHA-512 the registry publishes for that version.
set(tarball ${CMAKE_CURRENT_LIST_DIR}/gltf-validator-2.0.0-dev.3.10.tgz)
set(expected a1d278934b519065e20c69fbf320c183e7c16c022f0675f187747002d6b47a64b11adc9a80513c078c442c1d6861edd2e510fc0a2dee640b1969ab1c1f62c011)
file(SHA512 ${tarball} actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${tarball} is not the pinned glTF validator (SHA-512 ${actual})")
endif()
file(REMOVE_RECURSE ${DIR}/unpack ${DIR}/node_modules/gltf-validator)
file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${DIR}/unpack)
file(MAKE_DIRECTORY ${DIR}/node_modules)
file(RENAME ${DIR}/unpack/package ${DIR}/node_modules/gltf-validator)
file(REMOVE_RECURSE ${DIR}/unpack)
file(TOUCH ${DIR}/installed.stamp)
