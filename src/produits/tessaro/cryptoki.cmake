# En-tête pkcs11.h standard : celui de p11-kit (paquet libp11-kit-dev) ; rien n'est lié à p11-kit.
find_package(PkgConfig REQUIRED)
pkg_check_modules(P11KIT REQUIRED p11-kit-1)
add_library(veskor_cryptoki INTERFACE)
target_include_directories(veskor_cryptoki SYSTEM INTERFACE ${P11KIT_INCLUDE_DIRS})
target_link_libraries(veskor_tessaro PRIVATE veskor_cryptoki)
