/*
 * Passes the command line to velkorMain and returns its exit status.
 */
#include "run/velkor_main.hpp"

int main(int argc, char** argv) {
    return velkor::velkorMain(argc, argv);
}
