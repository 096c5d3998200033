# Screen, mouse, prompt and program driver sources (paths relative to ferrit/).
set(FERRIT_SCREEN_SOURCES
  cp866_glyphs.cc
  text_screen.cc
  terminal.cc
  mouse.cc
  yes_no_prompt.cc
  koi_table.cc
  output_copy.cc
  program_driver.cc
)
list(TRANSFORM FERRIT_SCREEN_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
