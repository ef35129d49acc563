# bench/peers: our engine against peer libraries, in one process on the same
# buffers. Every peer is optional and the program is built only when at least
# one is installed (scripts/install-bench-deps.sh installs them), so nothing
# else in the build ever needs these packages.
find_package(PkgConfig QUIET)

set(corva_peer_targets)
set(corva_peer_definitions)

# corva_peer_pkg(NAME module): a peer found through pkg-config.
macro(corva_peer_pkg name module)
    if(PkgConfig_FOUND)
        pkg_check_modules(CORVA_PKG_${name} QUIET IMPORTED_TARGET ${module})
        if(CORVA_PKG_${name}_FOUND)
            list(APPEND corva_peer_targets PkgConfig::CORVA_PKG_${name})
            list(APPEND corva_peer_definitions CORVA_PEER_${name}=1)
        endif()
    endif()
endmacro()

corva_peer_pkg(OPENSSL libcrypto)
corva_peer_pkg(LIBDEFLATE libdeflate)
corva_peer_pkg(NETTLE nettle)
corva_peer_pkg(CRYPTOPP libcrypto++)
corva_peer_pkg(ISAL libisal)
corva_peer_pkg(GCRYPT libgcrypt)

# librhash ships no pkg-config file.
find_path(CORVA_RHASH_INCLUDE_DIR rhash.h)
find_library(CORVA_RHASH_LIBRARY rhash)
if(CORVA_RHASH_INCLUDE_DIR AND CORVA_RHASH_LIBRARY)
    add_library(corva_peer_rhash INTERFACE)
    target_include_directories(corva_peer_rhash SYSTEM INTERFACE ${CORVA_RHASH_INCLUDE_DIR})
    target_link_libraries(corva_peer_rhash INTERFACE ${CORVA_RHASH_LIBRARY})
    list(APPEND corva_peer_targets corva_peer_rhash)
    list(APPEND corva_peer_definitions CORVA_PEER_RHASH=1)
endif()

if(corva_peer_targets)
    add_executable(peers peers.cpp)
    target_link_libraries(peers PRIVATE corva_hash corva_options ${corva_peer_targets})
    target_compile_definitions(peers PRIVATE ${corva_peer_definitions})
    message(STATUS "bench/peers against: ${corva_peer_definitions}")
else()
    message(STATUS "bench/peers not built: no peer library found (scripts/install-bench-deps.sh)")
endif()
