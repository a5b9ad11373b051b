# Chaîne de compilation croisée MinGW-w64 : la couche plateforme et ses tests pour Windows, lancés
# sous Wine par CTest.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVESKOR_PLATEFORME_SEULE=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESKOR_MINGW x86_64-w64-mingw32)
# Le compilateur « posix » : celui par défaut n'a pas std::mutex ni std::thread.
set(CMAKE_C_COMPILER ${VESKOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKOR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKOR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKOR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Exécutables et DLL autonomes : aucune DLL de MinGW à livrer ni à trouver sous Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(VESKOR_WINE NAMES wine wine64)
if(VESKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESKOR_WINE})
endif()
