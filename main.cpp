/*
 * Hands the command-line arguments to the application's entry function and returns its exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv)
{
    return QuorixMain(argc, argv);
}
