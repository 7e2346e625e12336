# Warning flags shared by every target of ours.
add_library(corvalto_warnings INTERFACE)
target_compile_options(corvalto_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
if(CORVALTO_WERROR)
  target_compile_options(corvalto_warnings INTERFACE -Werror)
endif()
target_compile_definitions(corvalto_warnings INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
)
