#include "app/run.hpp"

int main(int argc, char **argv) {
    return wemb::app::run(argc, argv);
}
