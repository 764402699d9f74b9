// A stand-in for a vendor's signing tool, for the tests of build
// --sign-command: it "signs" a file by writing 'S' over its third byte (the
// stand-in stubs and uninstallers of the tests are no PE programs, so
// nothing else depends on it), and notes each call in a log, so that a test
// sees what was signed, in which order, and with which arguments.
//
//   fake_signer copy IN OUT [LOG]   writes OUT: IN, signed
//   fake_signer inplace FILE [LOG]  signs FILE itself
//   fake_signer fail TEXT           prints TEXT and ends with status 3
//   fake_signer skip IN OUT         ends with status 0 and writes nothing
//   fake_signer text IN OUT         writes OUT as a text, no program
//   fake_signer args LOG ARG...     writes each ARG on a line of LOG
//
// Each log line is the mode and the name of the file it was given.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& file, const std::string& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out.write(data.data(), static_cast<std::streamsize>(data.size())));
}

void Note(int argc, char** argv, int at, const std::string& mode, const std::string& file) {
    if (argc > at) std::ofstream(argv[at], std::ios::app) << mode << " " << fs::path(file).filename().string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "copy" || mode == "skip" || mode == "text") && argc >= 4) {
        std::string data = ReadAll(argv[2]);
        if (data.size() < 3) {
            std::cerr << "fake_signer: " << argv[2] << ": no program\n";
            return 4;
        }
        if (mode == "skip") return 0;
        if (mode == "text") return WriteAll(argv[3], "signed, but no program\n") ? 0 : 5;
        data[2] = 'S';
        Note(argc, argv, 4, mode, argv[2]);
        return WriteAll(argv[3], data) ? 0 : 5;
    }
    if (mode == "inplace" && argc >= 3) {
        std::string data = ReadAll(argv[2]);
        if (data.size() < 3) return 4;
        data[2] = 'S';
        Note(argc, argv, 3, mode, argv[2]);
        return WriteAll(argv[2], data) ? 0 : 5;
    }
    if (mode == "fail" && argc >= 3) {
        std::cout << argv[2] << "\n";
        std::cerr << "fake_signer: refused\n";
        return 3;
    }
    if (mode == "args" && argc >= 3) {
        std::ofstream log(argv[2], std::ios::binary | std::ios::trunc);
        for (int i = 3; i < argc; ++i) log << "[" << argv[i] << "]\n";
        return 0;
    }
    std::cerr << "fake_signer: unknown call\n";
    return 2;
}
