# Screen, mouse, prompt and program driver sources (paths relative to ferrit/).
set(FERRIT_SCREEN_SOURCES
)
list(TRANSFORM FERRIT_SCREEN_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
