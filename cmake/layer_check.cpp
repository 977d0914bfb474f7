// A program that does nothing: cmake/layers.cmake links a whole library into
// it with only the libraries that library names, to show it needs no other.
int main()
{
    return 0;
}
