#pragma once
// The tests' precompiled header: the Qt basics, QCoro's task and GoogleTest, which nearly every
// test file includes. Each suite compiles its own (Qt's test library defines the suite's folders
// on the command line, and g++ uses a precompiled header only where those are the same).
#include "qt_pch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
