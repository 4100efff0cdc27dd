# System libraries: on Debian from its packages (scripts/install-deps.sh); on macOS from the
# SDK where it has them (libcurl, libxml2, zlib) and otherwise from
# scripts/install-deps-macos.sh, which builds them as universal static libraries into
# <build>/deps. Nothing of a package manager's lib or include folders is looked at there:
# such libraries are built for one architecture and live outside the app.
if(APPLE)
  set(CORVANE_MACOS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Universal static libraries for the macOS build")
  list(PREPEND CMAKE_PREFIX_PATH ${CORVANE_MACOS_DEPS})
  list(APPEND CMAKE_IGNORE_PATH /opt/homebrew/lib /opt/homebrew/include /usr/local/lib /usr/local/include)
  set(ENV{PKG_CONFIG_LIBDIR} "${CORVANE_MACOS_DEPS}/lib/pkgconfig:${CORVANE_MACOS_DEPS}/share/pkgconfig")
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(tl-expected REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
if(APPLE)
  # Static archives: each brings the system libraries it needs itself.
  foreach(static_dependency PCRE2 SODIUM ARCHIVE PSL)
    target_link_libraries(PkgConfig::${static_dependency} INTERFACE ${${static_dependency}_STATIC_LDFLAGS})
  endforeach()
endif()
# GTK and WebKitGTK carry the Linux shell; macOS uses AppKit and WKWebView.
if(NOT CORVANE_UNIT_ONLY AND NOT APPLE)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  # The engine's pkg-config file passes on GModule's --export-dynamic, for plugins that look
  # up the main program's own symbols; no program here loads one. Left in, every program
  # would export its whole symbol table, which each launch then maps and reads.
  get_target_property(webkit_link_options PkgConfig::WEBKIT INTERFACE_LINK_OPTIONS)
  list(REMOVE_ITEM webkit_link_options "-Wl,--export-dynamic")
  set_target_properties(PkgConfig::WEBKIT PROPERTIES INTERFACE_LINK_OPTIONS "${webkit_link_options}")
endif()
# The tests and benchmarks are built on Linux; a Mac builds only its own checks (tests/macos).
if(NOT APPLE)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
