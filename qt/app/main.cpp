/*
 * Runs the lookup program with fmMain as its main window.
 */
#include "entry.h"
#include "whoismain.h"

int main(int argc, char *argv[])
{
    return runApplication(argc, argv, fmMain);
}
