#include "app/startup.hpp"

int main(int argc, char** argv) {
    auto builder = velvinor::shell::make_app_builder(argc, argv);
    return velvinor::run_startup(*builder);
}
