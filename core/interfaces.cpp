/*
 * Defines the one shared record; static storage starts every table pointer at null.
 */
#include "core/interfaces.h"

interfacest interfaces;
