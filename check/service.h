// Whether the cat9555 service runs, as systemd tells where systemctl is
// installed: the check then writes nothing, since the program drives the
// same expander.
#pragma once

enum Service_state { service_unknown, service_inactive, service_active };

// `systemctl is-active --quiet cat9555`, started without a shell and given
// two seconds; unknown without systemctl, or when it does not answer in
// time (it is then killed).
Service_state Service_query();
