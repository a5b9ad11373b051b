# Chaîne de compilation croisée du programme Windows : MinGW-w64 i686 (32 bits, comme les
# bibliothèques de la suite), compilateurs « posix » (ceux par défaut n'ont ni std::mutex ni
# std::thread), Qt du kit préparé par scripts/kit-qt-windows.sh. Les tests tournent sous Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
#         -DVESKOR_KIT_QT=<préfixe du kit> [-DVESKOR_LIBXSLT_WINDOWS=<préfixe de libxslt>]
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VESKOR_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKOR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKOR_MINGW}-windres)

# Le kit Qt : variable CMake, sinon variable d'environnement, sinon le cache par défaut.
if(NOT VESKOR_KIT_QT)
  if(DEFINED ENV{VESKOR_KIT_QT})
    set(VESKOR_KIT_QT $ENV{VESKOR_KIT_QT})
  else()
    set(VESKOR_KIT_QT $ENV{HOME}/.cache/veskor/qt5-i686-mingw)
  endif()
endif()
set(VESKOR_KIT_QT ${VESKOR_KIT_QT} CACHE PATH "Préfixe du kit Qt 5.15 pour i686-w64-mingw32")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESKOR_KIT_QT)

# libxml2 et libxslt (scripts/libxslt-windows.sh), quand elles sont données.
set(VESKOR_LIBXSLT_WINDOWS "" CACHE PATH "Préfixe de libxml2 et libxslt pour i686-w64-mingw32")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESKOR_LIBXSLT_WINDOWS)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKOR_MINGW} ${VESKOR_KIT_QT} ${VESKOR_LIBXSLT_WINDOWS})
set(CMAKE_PREFIX_PATH ${VESKOR_KIT_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Les DLL d'exécution de MinGW, livrées avec le programme et trouvées par Wine pendant les tests.
set(VESKOR_MINGW_RUNTIME /usr/lib/gcc/${VESKOR_MINGW}/12-posix /usr/${VESKOR_MINGW}/lib)

# Les tests lancés par CTest passent par scripts/lance-wine.sh, qui tient le tube de CTest à l'écart
# des processus que Wine démarre et qui survivent au programme.
find_program(VESKOR_WINE NAMES wine)
if(VESKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/lance-wine.sh ${VESKOR_WINE})
endif()
