# Installs the few files of three.js r188 (npm package three@0.188.0) that
# GLTFLoader needs into DIR/node_modules/three, after checking each against
# its SHA-512 as the package holds it (npm pack three@0.188.0; the registry's
# integrity for the tarball is sha512-GaivmqgAanchd5Jcw3qV2BY6HwWjkJsYDIuG7MH
# FNAiVFqrJJjgUtZR+wfCNNIfoWb7pFGcI5nywzfeyvCamYg==). The files are kept
# unchanged under package/, with the package's MIT licence, so the tests need
# no network.
set(files
  LICENSE e96439cf47e9d409f277c577eaaade9c6671e4b0129197f8a308acb95787332e12d191ff03bd7c49d2437c76be77edf6b04287b175a967fac6244a2549a60d4b
  package.json 03163f78f5886191ff8ee678d9ade7c9a78d049d591ab3c39c355d3d11322d5a099572d3c6fb9b4fab5378987f5a7f3c001f96f64b2eee5ae520ea8f6754c852
  build/three.core.js cca3d135f6a6089937e23848675ad451fbc2538982723ec53a9f1c017187c1efc0dd2d8f440fe7a9950ee5701415d6219a062ad1f5da6b9967f3ec24658698ee
  build/three.module.js e362dc6be45cb0b6cfa35653452602d610de606caa852505a1b9637e743c9a15f14cbacf2b32f5eb55c998db3a0132489da9b46d23f37b9ccd5fa4969bdc8fc8
  examples/jsm/loaders/GLTFLoader.js e440b079630d615e5516e39f5644bb33d5782edd86a53e340b0cf2f933473fe28deda939c02bc895d5a4960e89e43c36802c5a4a90f0f3fbea393718fd276595
  examples/jsm/utils/BufferGeometryUtils.js c7ba04c93cf0762f9eab833d3f47f078c78fa5ec1099ce6cc5823b442b74c3e0bb894fd988d4f5ce740ace1167cf63891e668dfe1b2389319fad040ac63bb1dc
  examples/jsm/utils/SkeletonUtils.js 71809c1bb511e13eb0fadb52b633a03d29b1c7ac3ec45441f95aba3a2c00dc92dfeb3c94f413dcce9d7b30af83d0e543e83bd03bf9f371aaac8dc52cd7e8c9ee)
set(source ${CMAKE_CURRENT_LIST_DIR}/package)
set(target ${DIR}/node_modules/three)
file(REMOVE_RECURSE ${target})
list(LENGTH files count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET files ${i} name)
  list(GET files ${j} expected)
  file(SHA512 ${source}/${name} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${source}/${name} is not three@0.188.0's (SHA-512 ${actual})")
  endif()
  get_filename_component(folder ${target}/${name} DIRECTORY)
  file(COPY ${source}/${name} DESTINATION ${folder})
endforeach()
file(TOUCH ${DIR}/installed.stamp)
