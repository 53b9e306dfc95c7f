@echo off
echo Shortcut Demo %*
pause
