#pragma once
// Everything in platform::observe: cancellables, observable properties, subjects, operators and
// named notifications.

#include "platform/observe/Cancellable.h"
#include "platform/observe/CurrentValueSubject.h"
#include "platform/observe/Deliver.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/observe/Operators.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"
