@echo off
rem Example Tools: on the search path, so "extool" works in any new command prompt.
echo Example Tools 1.0 at your service.
