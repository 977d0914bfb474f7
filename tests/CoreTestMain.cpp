#include <QCoreApplication>
#include <gtest/gtest.h>

// Test programs of code that needs no window system: a QCoreApplication for
// Qt's event loop and codecs, then every test.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
