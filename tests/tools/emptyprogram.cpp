// A program that does nothing, linked with a time stamp (CMakeLists.txt).
int main()
{
    return 0;
}
