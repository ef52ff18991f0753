# The hardening Debian builds its packages with (dpkg-buildflags' defaults), for every target of the project:
# checked string and memory functions (_FORTIFY_SOURCE, which needs the optimiser), canaries on the stack, and a
# relocation table that is read-only once the program has loaded. Position-independent executables are already
# Debian's compiler default. Left out of the sanitizer and fuzz builds, whose runtime intercepts the same functions.
option(TAVRIMO_HARDENING "Build with Debian's hardening flags" ON)
if(TAVRIMO_HARDENING AND TAVRIMO_SANITIZE STREQUAL "" AND NOT TAVRIMO_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security
                      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
