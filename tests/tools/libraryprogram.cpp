// A program that needs fixturelibrary.dll, which no Windows has.
__declspec(dllimport) int fixtureValue();

int main()
{
    return fixtureValue();
}
