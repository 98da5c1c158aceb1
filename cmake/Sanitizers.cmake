# TESSALY_SANITIZE: a comma-separated list for -fsanitize (address,undefined or thread),
# applied to everything in the build.

set(TESSALY_SANITIZE "" CACHE STRING "Sanitizers for the whole build (for example address,undefined)")
if(TESSALY_SANITIZE)
    add_compile_options(-fsanitize=${TESSALY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TESSALY_SANITIZE})
    add_compile_definitions(TESSALY_SANITIZED=1)
endif()
