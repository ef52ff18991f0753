# Writes a C++ source that holds the bytes of one file as an array.
# cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<identifier> -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${input_name}; do not edit.\n"
  "#include \"resources/embedded_resources.h\"\n\n"
  "namespace tavrimo {\nnamespace {\nconst std::uint8_t kBytes[] = {\n${bytes}\n};\n}  // namespace\n\n"
  "std::span<const std::uint8_t> ${NAME}() { return {kBytes, ${size}u}; }\n\n}  // namespace tavrimo\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
