function test_readme_walkthrough
% The README's first fit in Octave, the Octave guide's walkthrough from a
% CSV file to estimates, figures and a model comparison, and the guide to
% studies' two conditions run as written, block after block in one
% workspace, and print the numbers they show.
sections = {'README.md', '### In Octave', 1
            'docs/octave.md', '## Fitting an experiment: trials, estimates, figures, comparison', 3
            'docs/studies.md', '## Two conditions: which parameters does the manipulation change?', 3};
for s = 1:rows(sections)
    [file, heading, least] = sections{s, :};
    where = sprintf('%s, "%s"', file, heading);
    [code, shown] = guide_indented(guide_section(file, heading));
    if numel(code) < least || isempty(shown)
        error('%s shows %d code blocks and %d lines of output; expected more.', where, numel(code), numel(shown));
    end
    guide_check_shown(shown, guide_run(code, where), where);
    printf('%s: %d code blocks ran, %d lines of output found\n', where, numel(code), numel(shown));
end
end
