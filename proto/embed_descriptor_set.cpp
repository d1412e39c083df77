// Build tool: turns the descriptor set that protoc writes into a C++ source holding it as a byte array.
// The published google/protobuf/struct.proto keeps its options but carries no source information.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <google/protobuf/descriptor.pb.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <descriptor set> <output .cpp>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    google::protobuf::FileDescriptorSet set;
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!set.ParseFromString(raw)) {
        std::fprintf(stderr, "%s is not a descriptor set\n", argv[1]);
        return 1;
    }
    for (auto &file : *set.mutable_file()) {
        if (file.name().rfind("google/protobuf/", 0) == 0) {
            file.clear_source_code_info();
        }
    }
    std::string bytes;
    set.SerializeToString(&bytes);

    std::ostringstream out;
    out << "// Generated from the schema files; do not edit.\n"
           "#include \"proto/descriptor_set.hpp\"\n\n"
           "namespace wemb_proto {\nnamespace {\nconstexpr unsigned char kDescriptorSet[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 24 == 0 ? "\n" : "") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]))
            << ',';
    }
    out << "\n};\n} // namespace\n\n"
           "std::string_view descriptor_set() {\n"
           "    return {reinterpret_cast<const char*>(kDescriptorSet), sizeof kDescriptorSet};\n"
           "}\n\n} // namespace wemb_proto\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
