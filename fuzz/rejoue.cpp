// Rejoue un corpus de fuzzing : chaque fichier du répertoire passe une fois par le harnais.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds every regular file under a directory, subdirectories included, to the fuzzing entry point
// linked with this program, once each and unmodified; an input that makes the harness abort ends
// the run there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage : %s <répertoire du corpus>\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> fichiers;
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (e.is_regular_file())
            fichiers.push_back(e.path());
    }
    // An empty corpus returns 1, so that a run which replayed nothing does not pass for a success.
    if (fichiers.empty()) {
        std::fprintf(stderr, "corpus vide : %s\n", argv[1]);
        return 1;
    }
    for (const auto& f : fichiers) {
        std::ifstream in(f, std::ios::binary);
        std::vector<char> octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
    }
    std::printf("%zu entrées rejouées\n", fichiers.size());
    return 0;
}
