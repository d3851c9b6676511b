/*
 * newcomer.cpp - the simulator's model of someone playing for the first
 * time, to measure what "Easy" means: it finds its way to plants (it can
 * see where they are and learns the yard's jumps quickly), but it reacts
 * slowly, never dodges a vegetable, and throws whenever someone stands
 * level with it not too far away, without judging the flight.
 *
 * It plays through the computers' own machinery (a mind with these traits
 * instead of a level's), so it obeys the rules exactly as they do; it is
 * not one of the game's levels and the game never uses it.
 */
#include "runner.h"

const BotLevelTraits &sim_newcomer_traits(void)
{
    static const BotLevelTraits kNewcomer = {
        500,             /* reaction_ms: slow */
        24,              /* aim_error_px */
        0,               /* notice_pct: never sees a vegetable coming */
        0,               /* dodge: never */
        100,             /* throw_every_ms */
        BOT_THROW_LEVEL, /* throws when someone is level with it ... */
        300,             /* ... within 300 px */
        0,               /* lead_target */
        0,               /* choice: the nearest ripe plant by eye */
        0,               /* race_margin_ms */
        0,               /* favourite_first */
        0,               /* hurt_health */
        0,               /* jump_to_throw */
        9000,            /* give_up_ms */
        0,               /* pause_ms */
        0,               /* wander_ms */
    };
    return kNewcomer;
}
