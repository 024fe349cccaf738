# cmake -P script: gathers the Windows game into one folder, PACKAGE, and zips it into ZIP.
#   krushing-zeru.exe, SDL2.dll, OpenAL32.dll, libsndfile.dll, libespeak-ng-1.dll   stripped of debug symbols
#   sounds/            the generated sounds
#   espeak-ng-data/    the voice data the embedded voice needs (English only)
#   licences/          the licence of every library shipped, and where their sources are
#   README.txt         how to play
file(REMOVE_RECURSE ${PACKAGE} ${ZIP})
file(MAKE_DIRECTORY ${PACKAGE}/licences ${PACKAGE}/espeak-ng-data)

file(GLOB dlls ${DEPS}/bin/*.dll)
foreach(binary ${PROGRAM} ${dlls})
  get_filename_component(name ${binary} NAME)
  execute_process(COMMAND ${STRIP} -o ${PACKAGE}/${name} ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(COPY ${SOUNDS}/ DESTINATION ${PACKAGE}/sounds FILES_MATCHING PATTERN "*.wav")

# espeak-ng finds a voice by its language in lang/, and reads the phoneme tables and the English
# dictionary; nothing else is needed for English.
file(COPY ${ESPEAK_DATA}/phontab ${ESPEAK_DATA}/phonindex ${ESPEAK_DATA}/phondata
          ${ESPEAK_DATA}/intonations ${ESPEAK_DATA}/en_dict DESTINATION ${PACKAGE}/espeak-ng-data)
file(COPY ${ESPEAK_DATA}/lang/gmw DESTINATION ${PACKAGE}/espeak-ng-data/lang FILES_MATCHING PATTERN "en*")

file(GLOB licences ${DEPS}/licences/*)
file(COPY ${licences} DESTINATION ${PACKAGE}/licences)
# Text files with Windows line ends, for any editor there.
configure_file(${SOURCE}/windows/licences-README.txt ${PACKAGE}/licences/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${SOURCE}/windows/README.txt ${PACKAGE}/README.txt @ONLY NEWLINE_STYLE CRLF)

# The zip holds the folder itself, so that unzipping gives one folder, not files strewn about.
get_filename_component(folder ${PACKAGE} NAME)
get_filename_component(parent ${PACKAGE} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${folder}
                WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
