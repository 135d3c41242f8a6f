// A DLL that is not Windows' own, for libraryprogram.cpp to need.
__declspec(dllexport) int fixtureValue()
{
    return 0;
}
