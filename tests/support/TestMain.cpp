#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test runs with an application object so posted main-thread work can be delivered.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
